local t = os.clock()
local s = ""
for i = 1, 20000 do s = s .. "x" end
io.write(os.clock() - t, " ", #s, "\n")
