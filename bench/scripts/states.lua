-- A state machine: a chain of tests on the state, and in each state a chain on the event.
local function main()
  local state = 0
  local seed = 1
  local score = 0
  local event
  for i = 1, 3000000 do
    seed = seed * 48271 % 2147483647
    event = seed % 5
    if state == 0 then
      if event == 0 then
        state = 1
      elseif event == 1 then
        state = 3
      else
        score = score + 1
      end
    elseif state == 1 then
      if event == 0 then
        state = 2
      elseif event == 1 then
        state = 3
      elseif event == 2 then
        state = 0
      else
        score = score + 2
      end
    elseif state == 2 then
      if event == 1 then
        state = 3
      elseif event == 2 then
        state = 1
      elseif event == 4 then
        score = score - 2
      else
        score = score + 3
      end
    elseif state == 3 then
      if event == 3 then
        score = score + 5
      else
        state = 4
      end
    else
      if event == 0 or event == 1 then
        state = 0
        score = score - 1
      else
        score = score + 1
      end
    end
  end
  print(score * 10 + state)
end

main()
