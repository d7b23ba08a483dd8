-- Binary trees of class instances, built by a recursive function and walked.
local Node = {}
Node.__index = Node

local function new_node()
  return setmetatable({left = nil, right = nil, value = 0}, Node)
end

local function build(depth, value)
  local node = new_node()
  node.value = value
  if depth > 0 then
    node.left = build(depth - 1, value * 2)
    node.right = build(depth - 1, value * 2 + 1)
  end
  return node
end

local function check(node)
  if node.left == nil then
    return node.value % 7
  end
  return node.value % 7 + check(node.left) - check(node.right)
end

local function main()
  local total = 0
  for round = 1, 40 do
    local tree = build(12, round)
    total = total + check(tree)
  end
  print(total)
end

main()
