-- 512 keys joined with a separator, s = s .. key .. ",", 200 times; the
-- length of the text.
return function()
  local letters = {"a", "b", "c", "d", "e", "f", "g", "h", "z"}
  local keys = {}
  for i = 0, 511 do
    keys[i + 1] = "k" .. letters[(i >> 6) + 1] .. letters[((i >> 3) & 7) + 1] .. letters[(i & 7) + 1]
  end
  local s
  for r = 1, 200 do
    s = ""
    for i = 1, 512 do s = s .. keys[i] .. "," end
  end
  return #s
end
