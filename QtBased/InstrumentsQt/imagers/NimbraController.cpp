/*
 * Anchors the controller interface's virtual destructor in one source file.
 */
#include "imagers/NimbraController.h"

NimbraController::~NimbraController() = default;
