-- A draw list: sprites whose depths drift in every frame, kept in order by an insertion sort that
-- compares two sprites by a function.

-- Whether the first sprite is drawn after the second: the deeper one first, ties by id.
local function drawn_after(first, second)
  if first.depth ~= second.depth then
    return first.depth < second.depth
  end
  return first.id > second.id
end

local function sort_draw_list(order, sprites)
  for i = 2, #order do
    local moving = order[i]
    local j = i
    while j > 1 and drawn_after(sprites[order[j - 1]], sprites[moving]) do
      order[j] = order[j - 1]
      j = j - 1
    end
    order[j] = moving
  end
end

local function main()
  local sprites = {}
  local order = {}
  local seed = 1
  for i = 1, 300 do
    seed = seed * 48271 % 2147483647
    sprites[i] = {id = i - 1, depth = seed % 1000, drift = seed % 11 - 5}
    order[i] = i
  end
  local checksum = 0
  for frame = 1, 3000 do
    for i = 1, #sprites do
      local sprite = sprites[i]
      sprite.depth = sprite.depth + sprite.drift
      if sprite.depth < 0 or sprite.depth >= 1000 then
        sprite.drift = -sprite.drift
      end
    end
    sort_draw_list(order, sprites)
    checksum = (checksum * 31 + sprites[order[1]].id * 7 + sprites[order[300]].id) % 1000000007
  end
  print(checksum)
end

main()
