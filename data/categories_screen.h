// The categories screen: names the categories, switches them on and off and
// assigns one to the current record.
#pragma once

void categories_screen();
