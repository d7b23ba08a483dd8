-- Instances with virtual calls.
local Shape = {}
Shape.__index = Shape
function Shape:grow(amount)
  self.size = (self.size + amount) % 100
end

local Square = setmetatable({}, Shape)
Square.__index = Square
function Square:area()
  return self.size * self.size
end

local Triangle = setmetatable({}, Shape)
Triangle.__index = Triangle
function Triangle:area()
  return self.size * self.size // 2
end

local function visit(shape, amount)
  shape:grow(amount)
  return shape:area()
end

local function main()
  local total = 0
  for round = 1, 50000 do
    local square = setmetatable({size = 0}, Square)
    local triangle = setmetatable({size = 0}, Triangle)
    for i = 1, 10 do
      total = total + visit(square, round + i) + visit(triangle, i)
    end
  end
  print(total)
end

main()
