-- Escape-time fractal over 320 x 240 points of [-2, 1] x [-1, 1], at most
-- 200 rounds a point; the rounds of all points.
return function()
  local w, h, limit = 320, 240, 200
  local sx, sy = 3.0 / w, 2.0 / h
  local total = 0
  for py = 0, h - 1 do
    local ci = sy * py - 1.0
    for px = 0, w - 1 do
      local cr = sx * px - 2.0
      local zr, zi, k = 0.0, 0.0, 0
      while k < limit do
        local zr2, zi2 = zr * zr, zi * zi
        if zr2 + zi2 > 4.0 then break end
        zi = zr * zi * 2.0 + ci
        zr = zr2 - zi2 + cr
        k = k + 1
      end
      total = total + k
    end
  end
  return total
end
