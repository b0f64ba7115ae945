// The interactive program's state as the program starts, for the tests:
// made afresh in place by renew() between the cases of one test, so that
// what points into it stays valid (a state is no value to copy or assign:
// its port is the line driver's). And the prompts' own state (the key last
// chosen, the line buffer) back to its start-of-run values.
#pragma once

#include <memory>

#include "shell/state.h"

class FreshState {
 public:
  MenuState* operator->() { return &state_; }
  const MenuState* operator->() const { return &state_; }
  MenuState& operator*() { return state_; }
  const MenuState& operator*() const { return state_; }
  void renew() {
    std::destroy_at(&state_);
    std::construct_at(&state_);
  }

 private:
  MenuState state_;
};

void resetprompts();
