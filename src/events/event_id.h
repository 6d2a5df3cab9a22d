#pragma once

#include "event_id_objects.h"
