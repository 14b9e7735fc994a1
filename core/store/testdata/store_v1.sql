-- A device store as the first released schema left it (version 1), with a few rows.
CREATE TABLE meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at INTEGER NOT NULL
) STRICT;

CREATE TABLE orders (
  id TEXT PRIMARY KEY,
  branch_id TEXT NOT NULL,
  doc TEXT NOT NULL,
  updated_at INTEGER NOT NULL
) STRICT;

CREATE INDEX orders_by_branch ON orders (branch_id, id);

CREATE TABLE outbox (
  command_id TEXT PRIMARY KEY,
  branch_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  command_type TEXT NOT NULL,
  schema_version INTEGER NOT NULL,
  aggregate_id TEXT,
  occurred_at TEXT NOT NULL,
  payload TEXT NOT NULL,
  wire_bytes INTEGER NOT NULL CHECK (wire_bytes >= 0),
  status TEXT NOT NULL CHECK (status IN ('pending', 'syncing', 'unknown', 'accepted', 'rejected', 'conflict')),
  attempts INTEGER NOT NULL DEFAULT 0 CHECK (attempts >= 0),
  last_error TEXT,
  result_code TEXT,
  seq INTEGER NOT NULL UNIQUE,
  claimed_at INTEGER,
  resolution TEXT CHECK (resolution IN ('kept', 'discarded', 'reissued'))
) STRICT;

CREATE INDEX outbox_by_branch_seq ON outbox (branch_id, seq);

CREATE TABLE print_jobs (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('auto', 'manual', 'test')),
  branch_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  settlement_id TEXT,
  receipt_id TEXT,
  copies INTEGER NOT NULL CHECK (copies >= 1),
  paper TEXT NOT NULL CHECK (paper IN ('58', '80')),
  printer TEXT,
  payload TEXT,
  status TEXT NOT NULL CHECK (status IN ('awaiting_receipt', 'queued', 'printing', 'dispatched', 'failed', 'ambiguous', 'expired', 'cancelled')),
  error_code TEXT,
  created_at INTEGER NOT NULL,
  queued_at INTEGER,
  updated_at INTEGER NOT NULL,
  attempt_outcome TEXT CHECK (attempt_outcome IN ('printed', 'failed')),
  attempt_reported INTEGER NOT NULL DEFAULT 0 CHECK (attempt_reported IN (0, 1, 2)),
  report_failures INTEGER NOT NULL DEFAULT 0 CHECK (report_failures >= 0),
  CHECK (kind <> 'auto' OR settlement_id IS NOT NULL)
) STRICT;

CREATE UNIQUE INDEX print_jobs_one_auto ON print_jobs (settlement_id) WHERE kind = 'auto';

CREATE INDEX print_jobs_by_status ON print_jobs (status, queued_at);

CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at INTEGER NOT NULL) STRICT;
INSERT INTO schema_migrations VALUES (1, 'init', 1700000000000);
INSERT INTO meta VALUES ('outbox:last_seq', '1700000000001', 1700000000001);
INSERT INTO orders VALUES ('O1', 'branch-1', '{"id":"O1","branch_id":"branch-1","total":12}', 1700000000000);
INSERT INTO outbox (command_id, branch_id, device_id, command_type, schema_version, aggregate_id, occurred_at, payload, wire_bytes, status, seq)
  VALUES ('c-1', 'branch-1', '0f8fad5b-d9cb-469f-a165-70867728950e', 'order.draft', 1, NULL, '2024-01-01T00:00:00Z', '{"x":1}', 120, 'pending', 1700000000001);
INSERT INTO print_jobs (id, kind, branch_id, device_id, settlement_id, receipt_id, copies, paper, printer, payload, status, created_at, queued_at, updated_at)
  VALUES ('6f1c2a34-0000-4000-8000-000000000001', 'manual', 'branch-1', '0f8fad5b-d9cb-469f-a165-70867728950e', NULL, 'r-1', 1, '80', NULL, '{"receipt":{}}', 'dispatched', 1700000000000, 1700000000000, 1700000000000);
