-- Real arithmetic on structure members: bodies that attract each other.
local sqrt = math.sqrt

local function Body()
  return {x = 0.0, y = 0.0, vx = 0.0, vy = 0.0, mass = 0.0}
end

local function advance(bodies, count, time)
  for i = 1, count do
    local a = bodies[i]
    for j = i + 1, count do
      local b = bodies[j]
      local dx = a.x - b.x
      local dy = a.y - b.y
      local square = dx * dx + dy * dy + 0.5
      local pull = time / (square * sqrt(square))
      a.vx = a.vx - dx * b.mass * pull
      a.vy = a.vy - dy * b.mass * pull
      b.vx = b.vx + dx * a.mass * pull
      b.vy = b.vy + dy * a.mass * pull
    end
    a.x = a.x + a.vx * time
    a.y = a.y + a.vy * time
  end
end

local function main()
  local bodies = {}
  for i = 0, 7 do
    local body = Body()
    body.x = i * 1.5
    body.y = i * i * 0.25
    body.mass = i + 1.0
    bodies[i + 1] = body
  end
  for tick = 1, 25000 do
    advance(bodies, 8, 0.0001)
  end
  local position = math.floor(bodies[1].x * 1000000 + 0.5)
  print(position)
end

main()
