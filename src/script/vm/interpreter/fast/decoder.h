// Turns byte code into steps, starting wherever a run happens to arrive.
//
// Decoding goes straight on from that address, through conditional jumps and calls and even along
// a few plain jumps, and gives one array of steps: a trace. Traces may overlap. The decoder never
// fails: code that it does not know, bad code included, becomes a step for the plain interpreter
// and ends the trace. The image is only read.
#pragma once

#include <deque>
#include <optional>
#include <span>
#include <unordered_map>

#include "script/object/values/string.h"
#include "script/vm/interpreter/fast/step.h"

namespace pimora {

class RTMExecutionImage;

// Everything that this hands out lives as long as it does.
class Decoder {
 public:
  Decoder(const RTMExecutionImage& image, std::span<const uint8_t> code)
      : image_(image), code_(code) {}

  Step* StepAt(uint32_t address);
  // Null unless the function there has just that many parameters, all of types that fit a slot.
  Callee* CalleeAt(uint32_t address, uint32_t argument_count);

 private:
  friend class StepReader;

  std::vector<Step> DecodeTrace(uint32_t address);

  const RTMExecutionImage& image_;
  const std::span<const uint8_t> code_;
  std::unordered_map<uint32_t, std::vector<Step>> traces_;
  std::unordered_map<uint32_t, std::optional<Callee>> callees_;
  std::deque<CallCache> caches_;
  std::deque<SwitchCases> switches_;
};

}  // namespace pimora
