-- A grid game: a board in two dimensions grown by counting each cell's neighbours, then its regions
-- found by a flood fill that keeps a queue of cells.
local size = 40

local function main()
  local board, grown, seen = {}, {}, {}
  local seed = 1
  for y = 0, size - 1 do
    board[y], grown[y], seen[y] = {}, {}, {}
    for x = 0, size - 1 do
      seed = seed * 48271 % 2147483647
      board[y][x] = seed % 100 < 40 and 1 or 0
      seen[y][x] = 0
    end
  end
  local queue = {}
  local step_x = {[0] = 0, 0, -1, 1}
  local step_y = {[0] = -1, 1, 0, 0}
  local check = 0
  for generation = 1, 200 do
    for y = 0, size - 1 do
      for x = 0, size - 1 do
        local neighbours = 0
        for dy = -1, 1 do
          for dx = -1, 1 do
            local ny = y + dy
            local nx = x + dx
            if (dy ~= 0 or dx ~= 0) and ny >= 0 and ny < size and nx >= 0 and nx < size then
              neighbours = neighbours + board[ny][nx]
            end
          end
        end
        if neighbours == 3 or (neighbours == 2 and board[y][x] == 1) then
          grown[y][x] = 1
        else
          grown[y][x] = 0
        end
      end
    end
    board, grown = grown, board
    local regions = 0
    local largest = 0
    for y = 0, size - 1 do
      for x = 0, size - 1 do
        if board[y][x] == 1 and seen[y][x] ~= generation then
          regions = regions + 1
          seen[y][x] = generation
          queue = {y * size + x}
          local head = 1
          while head <= #queue do
            local cell = queue[head]
            head = head + 1
            local cy = cell // size
            local cx = cell % size
            for d = 0, 3 do
              local ny = cy + step_y[d]
              local nx = cx + step_x[d]
              if ny >= 0 and ny < size and nx >= 0 and nx < size then
                if board[ny][nx] == 1 and seen[ny][nx] ~= generation then
                  seen[ny][nx] = generation
                  queue[#queue + 1] = ny * size + nx
                end
              end
            end
          end
          if #queue > largest then
            largest = #queue
          end
        end
      end
    end
    check = (check * 31 + regions * 1000 + largest) % 1000000007
  end
  print(check)
end

main()
