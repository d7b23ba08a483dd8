-- Recursive calls.
local function fibonacci(n)
  if n < 2 then
    return n
  end
  return fibonacci(n - 1) + fibonacci(n - 2)
end

local function divisor(a, b)
  if b == 0 then
    return a
  end
  return divisor(b, a % b)
end

local function main()
  local total = fibonacci(31)
  for i = 1, 100000 do
    total = total + divisor(i, 360360)
  end
  print(total)
end

main()
