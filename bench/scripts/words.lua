-- Strings and table look-ups: counting made-up words.
local function main()
  local stems = {"sword", "shield", "potion", "key", "lantern", "map", "rope"}
  local counts = {}
  local seed = 1
  local total = 0
  for i = 1, 600000 do
    seed = seed * 48271 % 2147483647
    local word = stems[seed % 7 + 1] .. "-" .. (seed % 500)
    counts[word] = (counts[word] or 0) + 1
    if word:sub(1, 3) == "key" then
      total = total + counts[word] + #word
    end
  end
  for _ in pairs(counts) do total = total + 1 end
  print(total)
end

main()
