-- Actors of four classes behind a common base, each updated by a method call in every tick.
local Actor = {}
Actor.__index = Actor

local function class()
  local made = setmetatable({}, {__index = Actor})
  made.__index = made
  return made
end

local function new(made)
  return setmetatable({x = 0, energy = 0}, made)
end

local Walker = class()
function Walker:update(tick)
  self.x = (self.x + 1) % 1000
  return self.x
end

local Jumper = class()
function Jumper:update(tick)
  if tick % 3 == 0 then
    self.x = (self.x + 7) % 1000
  end
  return self.x + self.energy
end

local Sleeper = class()
function Sleeper:update(tick)
  self.energy = self.energy + 1
  if self.energy > 9 then
    self.energy = 0
  end
  return self.energy
end

local Runner = class()
function Runner:update(tick)
  self.x = (self.x + tick) % 1000
  return self.x // 2
end

local function main()
  local actors = {}
  for i = 0, 399 do
    local actor
    if i % 4 == 0 then
      actor = new(Walker)
    elseif i % 4 == 1 then
      actor = new(Jumper)
    elseif i % 4 == 2 then
      actor = new(Sleeper)
    else
      actor = new(Runner)
    end
    actor.energy = i % 5
    actors[i + 1] = actor
  end
  local total = 0
  for tick = 1, 2500 do
    for _, actor in ipairs(actors) do
      total = total + actor:update(tick)
    end
  end
  print(total)
end

main()
