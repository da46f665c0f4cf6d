// A small static server for the web build: node web/serve.mjs FOLDER [HOST] [PORT]. It sends the
// types browsers insist on (application/wasm for streaming compilation), compresses with gzip
// when asked, sends validators (an ETag of the content, Last-Modified) and answers a request that
// already has the file with 304, and listens on 127.0.0.1 unless another address is given.
import {createServer} from 'node:http';
import {readFile, stat} from 'node:fs/promises';
import {extname, join, normalize, resolve, sep} from 'node:path';
import {createHash} from 'node:crypto';
import {gzipSync} from 'node:zlib';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
};

/** Serves folder on host:port; resolves to the listening server. */
export function serve(folder, host = '127.0.0.1', port = 8080) {
  const root = resolve(folder);
  // The compressed body and the tag of each file, by path, size and time.
  const zipped = new Map();
  const tags = new Map();
  const server = createServer(async (request, response) => {
    try {
      const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
      let file = normalize(join(root, path));
      if (file !== root && !file.startsWith(root + sep)) {
        response.writeHead(403).end();
        return;
      }
      if ((await stat(file).catch(() => null))?.isDirectory()) file = join(file, 'index.html');
      const info = await stat(file);
      const key = `${file}:${info.mtimeMs}:${info.size}`;
      let body = await readFile(file);
      if (!tags.has(key)) tags.set(key, createHash('sha256').update(body).digest('base64url').slice(0, 22));
      const gzip = /\bgzip\b/.test(request.headers['accept-encoding'] || '');
      // Each encoding of a file is a representation of its own, with a tag of its own.
      const tag = `"${tags.get(key)}${gzip ? '-gz' : ''}"`;
      // Sent with the file and with a 304 alike.
      const validators = {
        // Kept, but checked with the server before each use (a 304 costs no download).
        'Cache-Control': 'no-cache',
        'ETag': tag,
        'Vary': 'Accept-Encoding',
      };
      const headers = {
        'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
        ...validators,
        'Last-Modified': new Date(info.mtimeMs).toUTCString(),
      };
      const asked = request.headers['if-none-match'];
      if (asked !== undefined ? asked.split(/\s*,\s*/).some((t) => t === tag || t === '*' || t === `W/${tag}`)
        : request.headers['if-modified-since'] &&
          Math.floor(info.mtimeMs / 1000) <= Date.parse(request.headers['if-modified-since']) / 1000) {
        response.writeHead(304, validators).end();
        return;
      }
      if (gzip) {
        if (!zipped.has(key)) zipped.set(key, gzipSync(body, {level: 9}));
        body = zipped.get(key);
        headers['Content-Encoding'] = 'gzip';
      }
      headers['Content-Length'] = body.length;
      response.writeHead(200, headers);
      response.end(request.method === 'HEAD' ? undefined : body);
    } catch {
      response.writeHead(404, {'Content-Type': 'text/plain'}).end('not found');
    }
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => done(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [folder, host = '127.0.0.1', port = '8080'] = process.argv.slice(2);
  if (!folder) {
    console.error('usage: node web/serve.mjs FOLDER [HOST] [PORT]');
    process.exit(2);
  }
  const server = await serve(folder, host, Number(port));
  const {address, port: bound} = server.address();
  console.log(`serving ${folder} on http://${address}:${bound}/`);
}
