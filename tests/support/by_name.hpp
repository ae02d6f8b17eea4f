// Names each case of a parameterised test after its parameter's `name`:
// INSTANTIATE_TEST_SUITE_P(..., proc::ByName()).
#pragma once

#include <string>

namespace proc {

struct ByName {
    template <class Info>
    std::string operator()(const Info& tested) const
    {
        return tested.param.name;
    }
};

} // namespace proc
