#include "core/saving_box.h"

#include "ui/message_box.h"

const SaveProgress kSavingDataBox = {
    [] { ui::show_box({" Saving Data... "}, ui::kCyan); },
    [] { ui::close_message_box(); },
};
