#pragma once

#include <cstddef>
#include <string>

#include "RunObserver.h"

namespace talvo::update {

// The report's rows packed into one buffer (about a tenth of a kilobyte a person), so that the
// report can be written again when the run ends otherwise than expected.
class KeptRows {
  public:
    void keep(const PersonOutcome& person);

    // Calls `each` with every row kept, in the order kept.
    template <class Each>
    void replay(Each each) const {
        std::size_t at = 0;
        while (at < packed_.size())
            each(unpack(at));
    }

    std::size_t bytes() const { return packed_.size(); }

  private:
    PersonOutcome unpack(std::size_t& at) const;

    std::string packed_;
};

}  // namespace talvo::update
