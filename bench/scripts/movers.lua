-- Movers: game objects whose own methods read and write their members, called on each in a tick.
local Mover = {}
Mover.__index = Mover

function Mover.new()
  return setmetatable({x = 0, y = 0, vx = 0, vy = 0, bounces = 0}, Mover)
end

function Mover:place(seed)
  self.x = seed % 640
  self.y = seed // 640 % 480
  self.vx = seed % 9 - 4
  self.vy = seed % 7 - 3
end

function Mover:bounce()
  self.bounces = self.bounces + 1
end

function Mover:move()
  self.x = self.x + self.vx
  self.y = self.y + self.vy
  if self.x < 0 or self.x >= 640 then
    self.vx = -self.vx
    self:bounce()
  end
  if self.y < 0 or self.y >= 480 then
    self.vy = -self.vy
    self:bounce()
  end
end

function Mover:is_near(px, py)
  local dx = self.x - px
  local dy = self.y - py
  return dx * dx + dy * dy < 10000
end

local function main()
  local movers = {}
  local seed = 1
  for i = 1, 500 do
    seed = seed * 48271 % 2147483647
    movers[i] = Mover.new()
    movers[i]:place(seed)
  end
  local near = 0
  for tick = 1, 3000 do
    for i = 1, #movers do
      local mover = movers[i]
      mover:move()
      if mover:is_near(320, 240) then
        near = near + 1
      end
    end
  end
  local bounces = 0
  for i = 1, #movers do
    bounces = bounces + movers[i].bounces
  end
  print(near * 100000 + bounces)
end

main()
