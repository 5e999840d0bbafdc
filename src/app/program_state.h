// The tables of one run, each defined beside the phase that makes it. They
// exist from the start of the run to its end; the listing and the
// description records are emptied once their contents have gone into the
// entries (see program.cc).
#pragma once

#include "app/configuration.h"
#include "app/progress_bar.h"
#include "app/run_flags.h"
#include "browser/find_prompt.h"
#include "browser/list_paint.h"
#include "browser/view_state.h"
#include "index/description_file.h"
#include "index/entry_table.h"
#include "index/listed_folders.h"
#include "index/listing_table.h"

namespace dov {

struct ProgramState {
  ConfigLines configLines;          // ReadConfiguration
  ListedFolders folders;            // the listing of CaptureDirectory, as it is written
  ListingTable listing;             // ReadListing; spent by ParseListing
  EntryTable entries;               // ParseListing, LoadDescriptions, EditDescription
  DescriptionRecords descriptions;  // LoadDescriptions; freed after it
  ViewState view;                   // DrawBrowserScreen, the navigation keys
  ListPaint listPaint;              // DrawBrowserScreen, RedrawList, EditDescription
  FindState find;                   // the find key: the text last searched for
  ProgressBar progress;             // DrawProgressStep
  RunFlags run;                     // the traps
};

}  // namespace dov
