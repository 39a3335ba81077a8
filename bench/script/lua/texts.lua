return function()
  local n = 10000
  local a = {}
  local suffix = "-0123"
  for i = 1, n do a[i] = "item" .. suffix end
  local s = ""
  for i = 1, n do s = s .. a[i] end
  return #s
end
