// A program that saves the settings in its working folder over and over, as the settings
// dialog's save does, switching between two choices: the test kills it mid-save.
#include "config/config.hpp"

int main() {
  lumastra::Config record = lumastra::default_config();
  for (bool on = false;; on = !on) {
    record["auto_copy_link"] = on;
    record["auto_startup"] = !on;
    lumastra::write_config(record);
  }
}
