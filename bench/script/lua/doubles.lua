return function()
  local n = 100000
  local a = {}
  for i = 0, n - 1 do a[i + 1] = i * 0.5 end
  local s = 0.0
  for r = 1, 20 do for i = 1, n do s = s + a[i] end end
  return s
end
