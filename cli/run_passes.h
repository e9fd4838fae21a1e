// Running a plan: one pass, one pass per file of --output-dir, or a map
// picture. Each returns the call's exit status.
#pragma once

#include "cli/plan.h"

int RunPlan(const Plan& plan);
