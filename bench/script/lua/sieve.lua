return function()
  local n = 1000000
  local a = {}
  for i = 0, n do a[i] = 0 end
  local primes = 0
  for i = 2, n do
    if a[i] == 0 then
      primes = primes + 1
      if i <= 1000 then
        local j = i * i
        while j <= n do a[j] = 1; j = j + i end
      end
    end
  end
  return primes
end
