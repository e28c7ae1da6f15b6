// tq20.decode, tq20.Record and tq20.LinkChecker: the link decoder and its
// analysis for Python, registered by the module with one call.
#pragma once

#include <pybind11/pybind11.h>

void addLinkBindings(pybind11::module_& m);
