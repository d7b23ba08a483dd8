-- An inventory: items found by name in a table of objects, moved between a bag and a chest, and
-- the bag kept in order by a comparison of worth, then of name.
local Item = {}
Item.__index = Item

function Item.new(name)
  return setmetatable({name = name, weight = 0, value = 0, count = 0}, Item)
end

function Item:worth()
  return self.value * self.count
end

-- Whether the first item is listed before the second: the worthier one first, ties by name.
local function listed_before(first, second)
  if first:worth() ~= second:worth() then
    return first:worth() > second:worth()
  end
  return first.name < second.name
end

local function sort_bag(bag)
  for i = 2, #bag do
    local moving = bag[i]
    local j = i
    while j > 1 and listed_before(moving, bag[j - 1]) do
      bag[j] = bag[j - 1]
      j = j - 1
    end
    bag[j] = moving
  end
end

local function main()
  local kinds = {"sword", "shield", "potion", "arrow", "ring", "scroll", "gem", "key"}
  local makers = {"iron", "oak", "elder", "storm", "frost", "ember"}
  local catalogue = {}
  local names = {}
  local seed = 1
  for k = 1, #kinds do
    for m = 1, #makers do
      local name = makers[m] .. " " .. kinds[k]
      seed = seed * 48271 % 2147483647
      local item = Item.new(name)
      catalogue[name] = item
      item.weight = seed % 20 + 1
      item.value = seed % 97 + 3
      names[#names + 1] = name
    end
  end
  local bag = {}
  local chest = {}
  for _, n in ipairs(names) do
    chest[#chest + 1] = catalogue[n]
  end
  local check = 0
  for turn = 1, 15000 do
    seed = seed * 48271 % 2147483647
    local found = catalogue[names[seed % #names + 1]]
    found.count = found.count + 1
    local place = -1
    for i, held in ipairs(chest) do
      if held == found then
        place = i
        break
      end
    end
    if place >= 1 then
      bag[#bag + 1] = found
      table.remove(chest, place)
    end
    if #bag > 24 then
      local dropped = bag[#bag]
      chest[#chest + 1] = dropped
      table.remove(bag)
    end
    sort_bag(bag)
    local carried = 0
    for _, held in ipairs(bag) do
      carried = carried + held.weight * held.count
    end
    check = (check * 31 + carried + bag[1]:worth()) % 1000000007
  end
  print(check .. " " .. bag[1].name)
end

main()
