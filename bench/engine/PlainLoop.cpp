/*
 * Runs one reference frame as a virtual call on each object.
 */
#include "bench/engine/PlainLoop.h"

namespace bench {

Updatable::~Updatable() = default;

void RunPlainFrame(const std::vector<std::unique_ptr<Updatable>>& objects) {
    for (const auto& o : objects) o->Update();
}

}  // namespace bench
