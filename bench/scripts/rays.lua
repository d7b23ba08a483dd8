-- Real arithmetic through calls with Real parameters and global Real arrays: rays meet spheres.
local sphere_count = 8
local centre_x = {}
local centre_y = {}
local centre_z = {}
local radius = {}

local function distance_to(x, y, z, sphere)
  local cx = centre_x[sphere]
  local cy = centre_y[sphere]
  local cz = centre_z[sphere]
  local along = cx * x + cy * y + cz * z
  local square = cx * cx + cy * cy + cz * cz - radius[sphere] * radius[sphere]
  local reach = along * along - square
  if reach < 0.0 then
    return -1.0
  end
  return along - math.sqrt(reach)
end

local function shade(x, y, z)
  local nearest = 1000.0
  local hit = -1
  for sphere = 0, sphere_count - 1 do
    local distance = distance_to(x, y, z, sphere)
    if distance > 0.0 and distance < nearest then
      nearest = distance
      hit = sphere
    end
  end
  if hit < 0 then
    return 0.0
  end
  return (hit + 1) / nearest
end

local function main()
  for sphere = 0, sphere_count - 1 do
    centre_x[sphere] = sphere * 0.75 - 2.5
    centre_y[sphere] = (sphere % 3) * 0.5 - 0.5
    centre_z[sphere] = 6.0 + sphere * 0.5
    radius[sphere] = 0.5 + (sphere % 2) * 0.25
  end
  local total = 0.0
  for row = 0, 239 do
    for column = 0, 319 do
      local x = column / 160.0 - 1.0
      local y = row / 160.0 - 0.75
      local length = math.sqrt(x * x + y * y + 1.0)
      total = total + shade(x / length, y / length, 1.0 / length)
    end
  end
  print(math.floor(total * 1000 + 0.5))
end

main()
