-- Array loops: a sieve and an insertion sort.
local function count_primes(limit)
  local crossed = {}
  for i = 0, limit do
    crossed[i] = 0
  end
  local count = 0
  for i = 2, limit do
    if crossed[i] == 0 then
      count = count + 1
      for j = i * i, limit, i do
        crossed[j] = 1
      end
    end
  end
  return count
end

local function sort(values, count)
  for i = 2, count do
    local value = values[i]
    local j = i - 1
    while j >= 1 and values[j] > value do
      values[j + 1] = values[j]
      j = j - 1
    end
    values[j + 1] = value
  end
end

local function main()
  local total = 0
  for round = 1, 20 do
    total = total + count_primes(50000)
  end
  local values = {}
  local seed = 1
  for i = 1, 3000 do
    seed = seed * 48271 % 2147483647
    values[i] = seed % 100000
  end
  sort(values, 3000)
  print(total + values[1501])
end

main()
