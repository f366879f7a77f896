// The records live with the rest of the menu tree (menu_tree.cpp).
#include "frontend/race_menus.h"
