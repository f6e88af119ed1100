// Every test runs with a forgotten owner callback counted as a failure: when
// the objects of an owner (a game screen, the graveyard, an almanac page)
// reach an operation that owner left at its default, the test that made it
// happen fails, naming the owner and the operation. A test whose subject is a
// partial owner allows it for as long as an AllowMissingOperations lives.
#pragma once

namespace owner_guard {

class AllowMissingOperations {
 public:
  AllowMissingOperations();
  ~AllowMissingOperations();
  AllowMissingOperations(const AllowMissingOperations&) = delete;
  AllowMissingOperations& operator=(const AllowMissingOperations&) = delete;
};

}  // namespace owner_guard
