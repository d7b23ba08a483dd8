-- Particles: an emitter adds sparks to a table of tables in every frame; each one falls, bounces
-- off the floor and is removed when its life runs out, the last spark taking its place.
local function main()
  local particles = {}
  local seed = 1
  local bounces = 0
  for frame = 1, 800 do
    for k = 1, 10 do
      seed = seed * 48271 % 2147483647
      particles[#particles + 1] = {
        x = 320.0, y = 100.0, vx = (seed % 200 - 100) * 0.05,
        vy = (seed // 200 % 100) * -0.04, life = 1.0 + seed % 50 * 0.02}
    end
    for _, p in ipairs(particles) do
      p.vy = p.vy + 0.15
      p.x = p.x + p.vx
      p.y = p.y + p.vy
      if p.y > 400.0 then
        p.y = 800.0 - p.y
        p.vy = p.vy * -0.6
        bounces = bounces + 1
      end
      p.life = p.life - 0.01
    end
    local i = 1
    while i <= #particles do
      if particles[i].life <= 0.0 then
        particles[i] = particles[#particles]
        particles[#particles] = nil
      else
        i = i + 1
      end
    end
  end
  local sum = 0.0
  for _, p in ipairs(particles) do
    sum = sum + (p.x + p.y)
  end
  print(#particles .. " " .. bounces .. " " .. math.floor(sum * 1000 + 0.5))
end

main()
