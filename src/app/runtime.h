// Starts the libraries and joins the layers that cannot see each other. Scripts can run for as
// long as one of these lives. Video, sound and the network start only when a script needs them.
#pragma once

namespace pimora {

class EngineRuntime {
 public:
  EngineRuntime();
  ~EngineRuntime();
  EngineRuntime(const EngineRuntime&) = delete;
  EngineRuntime& operator=(const EngineRuntime&) = delete;
};

}  // namespace pimora
