-- Strings: building a line piece by piece with .., then splitting it at its commas.
local function main()
  local names = {"north", "east", "south", "west", "up", "down"}
  local seed = 1
  local total = 0
  for round = 1, 20000 do
    local line = ""
    for i = 1, 12 do
      seed = seed * 48271 % 2147483647
      line = line .. names[seed % 6 + 1]
      line = line .. tostring(seed % 100)
      line = line .. ","
    end
    local index = 0
    local start = 1
    while true do
      local comma = string.find(line, ",", start, true)
      local field = string.sub(line, start, (comma or 0) - 1)
      total = total + #field * (index + 1)
      index = index + 1
      if not comma then break end
      start = comma + 1
    end
  end
  print(total)
end

main()
