-- Recursive quicksort (Hoare's scheme, middle pivot) of 300,000 Integers
-- from an LCG; the sum of a[i] xor i (i from 0) proves the order.
local function sort(a, lo, hi)
  local i, j = lo, hi
  local p = a[(lo + hi) >> 1]
  repeat
    while a[i] < p do i = i + 1 end
    while p < a[j] do j = j - 1 end
    if i <= j then
      local t = a[i]
      a[i] = a[j]
      a[j] = t
      i = i + 1
      j = j - 1
    end
  until i > j
  if lo < j then sort(a, lo, j) end
  if i < hi then sort(a, i, hi) end
end
return function()
  local n = 300000
  local a = {}
  local x = 1
  for i = 1, n do
    x = (x * 25173 + 13849) & 65535
    a[i] = x
  end
  sort(a, 1, n)
  local s = 0
  for i = 1, n do s = s + (a[i] ~ (i - 1)) end
  return s
end
