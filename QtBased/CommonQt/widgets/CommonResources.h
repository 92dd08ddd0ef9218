// The icons of the common widgets live in a resource tree that a static
// library cannot register by itself: the program calls this once at start-up.
#pragma once

// Registers ":/commonQt/" (the icons of the common widgets and of the tool boxes).
void initCommonResources();
