/*
 * Snapshots copy the record, and edits change it, under one mutex, so no copy sees half an edit.
 */
#include "config/config_store.hpp"

#include <cassert>

namespace lumastra {

ConfigStore::ConfigStore(Config record) : record_(std::move(record)) {}

Config ConfigStore::snapshot() const {
  sync::Lock lock(mutex_);
  return record_;
}

void ConfigStore::change(const std::function<void(Config&)>& edit) {
  // Checked in debug builds only.
  assert(std::this_thread::get_id() == owner_ && "the configuration changes on the UI thread only");
  sync::Lock lock(mutex_);
  edit(record_);
}

}  // namespace lumastra
