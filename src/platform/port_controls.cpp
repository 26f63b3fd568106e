/** @file port_controls.cpp  Where a backend finds the keys its own controls stand for. */
#include "platform/platform.h"

namespace {

BoundKeysQuery boundKeysQuery = nullptr;

} // namespace

void setBoundKeysQuery(BoundKeysQuery query) { boundKeysQuery = query; }

BoundKeys boundKeys()
{
    if (boundKeysQuery != nullptr) return boundKeysQuery();
    return BoundKeys{13, 80, 37, 39};
}
