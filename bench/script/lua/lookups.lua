-- 64 text keys with values, 81 queries (17 in no key), each looked up by a
-- linear scan 1,000 times; the sum of the values found.
return function()
  local letters = {"a", "b", "c", "d", "e", "f", "g", "h", "z"}
  local keys, values, queries = {}, {}, {}
  for i = 0, 63 do
    keys[i + 1] = "key-" .. letters[(i >> 3) + 1] .. letters[(i & 7) + 1]
    values[i + 1] = i * 3 + 1
  end
  for q = 0, 80 do queries[q + 1] = "key-" .. letters[q // 9 + 1] .. letters[q % 9 + 1] end
  local sum = 0
  for r = 1, 1000 do
    for q = 1, 81 do
      local key = queries[q]
      for i = 1, 64 do
        if keys[i] == key then
          sum = sum + values[i]
          break
        end
      end
    end
  end
  return sum
end
