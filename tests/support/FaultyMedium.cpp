/*
 * While a FaultyMedium lives, the installed medium sends sync and renameNoReplace to its function
 * members. Redirected holds a reference to it, which is why it cannot be copied; the destructor
 * installs null.
 */
#include "FaultyMedium.h"

namespace talvo::test {

namespace {

class Redirected : public os::Medium {
  public:
    explicit Redirected(const FaultyMedium& faults) : faults_(faults) {}
    // The function is checked at each call, so a test may set it after construction; an empty one
    // falls through to the base Medium.
    int sync(int fd) const override { return faults_.sync ? faults_.sync(fd) : Medium::sync(fd); }
    int renameNoReplace(const std::string& from, const std::string& to) const override {
        return faults_.renameNoReplace ? faults_.renameNoReplace(from, to)
                                       : Medium::renameNoReplace(from, to);
    }

  private:
    const FaultyMedium& faults_;
};

}  // namespace

FaultyMedium::FaultyMedium() {
    os::Medium::install(std::make_shared<Redirected>(*this));
}

FaultyMedium::~FaultyMedium() {
    os::Medium::install(nullptr);
}

}  // namespace talvo::test
