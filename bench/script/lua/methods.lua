local Counter = {}
Counter.__index = Counter
function Counter:step(n)
  self.count = self.count + 1
  self.total = self.total + n
end
return function()
  local o = setmetatable({count = 0, total = 0}, Counter)
  for i = 0, 999999 do o:step(i) end
  return o.total + o.count
end
