// The platform's routines below the components in one include, for code written against it:
// each job has a header of its own, which new code includes instead.
#pragma once

#include "plimo/platform/core/Exceptions.h"
#include "plimo/platform/core/Files.h"
#include "plimo/platform/core/Identifiers.h"
#include "plimo/platform/core/Integers.h"
#include "plimo/platform/core/Messages.h"
#include "plimo/platform/core/Paths.h"
#include "plimo/platform/core/Text.h"
