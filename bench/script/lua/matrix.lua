-- Product of two 120 x 120 matrices kept as tables of tables of numbers;
-- the sum of the product's elements.
return function()
  local n = 120
  local a, b, c = {}, {}, {}
  for i = 1, n do
    local ai, bi = {}, {}
    for j = 1, n do
      ai[j] = 0.5 * ((i - 1) + (j - 1))
      bi[j] = 0.25 * ((i - 1) - (j - 1))
    end
    a[i], b[i], c[i] = ai, bi, {}
  end
  for i = 1, n do
    for j = 1, n do
      local s = 0.0
      for k = 1, n do s = s + a[i][k] * b[k][j] end
      c[i][j] = s
    end
  end
  local total = 0.0
  for i = 1, n do
    for j = 1, n do total = total + c[i][j] end
  end
  return total
end
