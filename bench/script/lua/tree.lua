-- Binary trees of depth 15 made of small tables, counted 4 times; the
-- collector frees them.
local function make(d)
  local n = {}
  if d > 0 then
    n.left = make(d - 1)
    n.right = make(d - 1)
  end
  return n
end
local function count(n)
  if n == nil then return 0 end
  return 1 + count(n.left) + count(n.right)
end
return function()
  local total = 0
  for r = 1, 4 do
    local t = make(15)
    total = total + count(t)
  end
  return total
end
