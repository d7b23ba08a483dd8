-- A table with string keys: counting the words of a made-up text.
local function main()
  local vocabulary = {"the", "sword", "of", "a", "hero", "and", "dragon", "in",
    "castle", "dark", "light", "gold", "king", "queen", "tower", "river",
    "stone", "mountain", "ring", "shadow", "wind", "fire", "iron", "night"}
  local counts = {}
  local seed = 1
  for i = 1, 2000000 do
    seed = seed * 48271 % 2147483647
    local word = vocabulary[seed % 24 + 1]
    counts[word] = (counts[word] or 0) + 1
  end
  local check = 0
  for _, word in ipairs(vocabulary) do
    check = (check * 31 + (counts[word] or 0)) % 1000000007
  end
  print(check)
end

main()
