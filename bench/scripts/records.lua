-- Records: a table of tables, each stepped and bounced inside a box.
local function main()
  local particles = {}
  local seed = 1
  for i = 1, 1000 do
    seed = seed * 48271 % 2147483647
    particles[i] = {x = seed % 1000, y = seed // 1000 % 1000, vx = seed % 7 - 3, vy = seed % 5 - 2}
  end
  local bounces = 0
  for tick = 1, 2000 do
    for i = 1, 1000 do
      local p = particles[i]
      p.x = p.x + p.vx
      p.y = p.y + p.vy
      if p.x < 0 or p.x >= 1000 then
        p.vx = -p.vx
        bounces = bounces + 1
      end
      if p.y < 0 or p.y >= 1000 then
        p.vy = -p.vy
        bounces = bounces + 1
      end
    end
  end
  local sum = 0
  for i = 1, 1000 do
    sum = sum + particles[i].x + particles[i].y
  end
  print(sum * 1000 + bounces)
end

main()
