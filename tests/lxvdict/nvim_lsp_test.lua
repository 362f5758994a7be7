-- Neovim's own LSP client against lxvdict lsp, run by nvim_lsp_test.sh
-- with LXVDICT naming the program and LXV_TEST_DIR an empty directory.
-- A Markdown file and a C file with misspellings: the diagnostics arrive
-- at the right lines and columns (Neovim turns the server's UTF-16 or
-- UTF-8 positions into byte columns itself), the first code action fixes
-- a word, the add-word action makes its diagnostic go away and the word is
-- in VORNE1.USR as `lxvdict words` lists it.
local lxvdict = os.getenv('LXVDICT')
local dir = os.getenv('LXV_TEST_DIR')
local failures = {}
local limit = 30000 -- ms that an answer may take before the test fails

local function fail(what) table.insert(failures, what) end
local function expect(got, want, what)
  if not vim.deep_equal(got, want) then
    fail(what .. ':\n  got  ' .. vim.inspect(got) .. '\n  want ' ..
         vim.inspect(want))
  end
end

local function write(name, text)
  local f = assert(io.open(dir .. '/' .. name, 'w'))
  f:write(text)
  f:close()
end

local function run(args)
  local out = vim.fn.system(args)
  if vim.v.shell_error ~= 0 then error(table.concat(args, ' ') .. ': ' .. out) end
  return out
end

-- The diagnostics of a buffer as {line, column, end column, message}.
local function diagnostics(buf)
  local list = {}
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    table.insert(list, {d.lnum, d.col, d.end_col, d.message})
  end
  table.sort(list, function(a, b)
    return a[1] < b[1] or (a[1] == b[1] and a[2] < b[2])
  end)
  return list
end

local function wait_for(what, condition)
  if not vim.wait(limit, condition, 20) then error('waited in vain for ' .. what) end
end

local exits = {}
local function start(encoding)
  local config = {
    name = 'lexivore',
    cmd = {lxvdict, 'lsp', '-d', dir .. '/VORNE.DCT'},
    cmd_cwd = dir,
    root_dir = dir,
    on_exit = function(code, _, id) exits[id] = code end,
  }
  if encoding == 'utf-8' then
    config.offset_encoding = 'utf-8'
    config.capabilities = vim.tbl_deep_extend('force',
      vim.lsp.protocol.make_client_capabilities(),
      {general = {positionEncodings = {'utf-8', 'utf-16'}}})
  end
  return assert(vim.lsp.start_client(config))
end

local function open(name, client)
  vim.cmd('edit ' .. dir .. '/' .. name)
  local buf = vim.api.nvim_get_current_buf()
  vim.lsp.buf_attach_client(buf, client)
  return buf
end

-- Runs the code action at (line, column), 0-based, that choose picks.
local function code_action(line, column, choose)
  vim.api.nvim_win_set_cursor(0, {line + 1, column})
  vim.ui.select = function(items, opts, on_choice)
    for i, item in ipairs(items) do
      local title = opts.format_item and opts.format_item(item) or item
      if choose(i, title) then return on_choice(item, i) end
    end
    fail('no code action chosen among ' .. vim.inspect(items))
    on_choice(nil, nil)
  end
  vim.lsp.buf.code_action()
end

local function main()
  write('main.txt', table.concat({'a', 'is', 'the', 'this', 'thus', 'main',
    'entry', 'of', 'things', 'big', 'caf\u{e9}', 'notes', 'some', 'code',
    'and', 'link', 'world', 'word', 'would'}, '\n') .. '\n')
  run({lxvdict, 'build', dir .. '/main.txt', dir .. '/VORNE.DCT'})

  -- Markdown: a word after an emoji and an accented letter, code spans and
  -- link targets passed over.
  local markdown = {'# Notes', '',
    'The wrold is \u{1F600} big; teh caf\u{e9}.', '',
    'Some `wrold` code and a [link](http://wrold.org).'}
  write('notes.md', table.concat(markdown, '\n') .. '\n')
  write('notes8.md', table.concat(markdown, '\n') .. '\n')
  -- C: comments only, identifiers in code not.
  write('main.c', table.concat({'/* Thsi is the main entry. */',
    'int main(void) {', '  int cownter = 0; // a cownter of things',
    '  return cownter;', '}'}, '\n') .. '\n')

  local client = start('utf-16')
  local md = open('notes.md', client)
  expect(vim.bo[md].filetype, 'markdown', 'the filetype of notes.md')
  wait_for('the diagnostics of notes.md', function()
    return #vim.diagnostic.get(md) > 0
  end)
  expect(diagnostics(md), {{2, 4, 9, 'Unknown word: wrold'},
                           {2, 23, 26, 'Unknown word: teh'}},
         'notes.md (UTF-16)')

  -- The first code action is the best suggestion.
  code_action(2, 5, function(i) return i == 1 end)
  wait_for('the fix of wrold', function()
    return vim.api.nvim_buf_get_lines(md, 2, 3, false)[1] ==
           'The world is \u{1F600} big; teh caf\u{e9}.'
  end)
  wait_for('the diagnostics after the fix', function()
    return #vim.diagnostic.get(md) == 1
  end)
  expect(diagnostics(md), {{2, 23, 26, 'Unknown word: teh'}},
         'notes.md after the fix')

  -- The add-word action stores the word and takes its diagnostic away.
  code_action(2, 24, function(_, title) return title:match('^Add ') ~= nil end)
  wait_for('the diagnostic of teh to go', function()
    return #vim.diagnostic.get(md) == 0
  end)
  local words = run({lxvdict, 'words', dir .. '/VORNE1.USR'})
  expect(vim.split(vim.trim(words), '\n'), {'TEH', 'A'}, 'VORNE1.USR')

  local c = open('main.c', client)
  expect(vim.bo[c].filetype, 'c', 'the filetype of main.c')
  wait_for('the diagnostics of main.c', function()
    return #vim.diagnostic.get(c) > 0
  end)
  expect(diagnostics(c), {{0, 3, 7, 'Unknown word: Thsi'},
                          {2, 24, 31, 'Unknown word: cownter'}}, 'main.c')
  code_action(0, 4, function(i) return i == 1 end)
  wait_for('the fix of Thsi', function()
    return vim.api.nvim_buf_get_lines(c, 0, 1, false)[1] ==
           '/* This is the main entry. */'
  end)
  wait_for('the diagnostics of main.c after the fix', function()
    return #vim.diagnostic.get(c) == 1
  end)
  expect(diagnostics(c), {{2, 24, 31, 'Unknown word: cownter'}},
         'main.c after the fix')

  -- A client that offers UTF-8 positions gets them (the columns are the
  -- same bytes).
  local client8 = start('utf-8')
  local md8 = open('notes8.md', client8)
  wait_for('the diagnostics of notes8.md', function()
    return #vim.diagnostic.get(md8) > 0
  end)
  expect(diagnostics(md8), {{2, 4, 9, 'Unknown word: wrold'}},
         'notes8.md (UTF-8; teh is stored now)')

  -- shutdown and exit: exit code 0.
  vim.lsp.stop_client({client, client8})
  wait_for('the servers to exit', function()
    return exits[client] ~= nil and exits[client8] ~= nil
  end)
  expect({exits[client], exits[client8]}, {0, 0}, 'exit codes')
end

local ok, err = pcall(main)
if not ok then fail(tostring(err)) end
if #failures > 0 then
  io.stderr:write(table.concat(failures, '\n') .. '\n')
  vim.cmd('cquit 1')
end
io.stdout:write('nvim lsp test: passed\n')
vim.cmd('qall!')
