-- Score lines: text built from numbers and parts in every frame, then searched, cut and compared.
local function main()
  local names = {"ann", "bob", "cy", "dee", "eve", "flo", "gus", "hal"}
  local seed = 1
  local leader = "zz"
  local best = "000000"
  local shown = ""
  local changes = 0
  local total = 0
  for frame = 1, 150000 do
    seed = seed * 48271 % 2147483647
    local name = names[seed % 8 + 1]
    local line = name .. " " .. string.format("%06d", seed % 1000000) .. " x" .. tostring(seed % 20)
    if line ~= shown then
      shown = line
      changes = changes + 1
    end
    local space = string.find(line, " ", 1, true)
    local digits = string.sub(line, space + 1, space + 6)
    if digits > best then
      best = digits
    end
    if string.sub(line, 1, space - 1) < leader then
      leader = string.sub(line, 1, space - 1)
    end
    local times = string.find(line, "x", space, true)
    total = total + tonumber(string.sub(line, times + 1)) + #line
  end
  print(leader .. " " .. best .. " " .. tostring(changes) .. " " .. tostring(total))
end

main()
